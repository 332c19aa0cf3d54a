 select * from V_SHOUKUAN order by FDate DESC 
