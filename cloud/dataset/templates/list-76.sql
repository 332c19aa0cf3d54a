 select * from V_PERFINANCE where FTYPE=1  order by FDate Desc 
