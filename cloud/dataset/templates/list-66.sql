 select * from V_SHOUKUAN where 1=1  order by FDate Desc,FInterID Desc 
